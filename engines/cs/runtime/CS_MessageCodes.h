#pragma once
// The framework's message codes: the numbers that framework exceptions carry and that situations
// are recorded with. Every code has one name here; no other file spells the number.

namespace corvane::msg {

// Codes that every part of the framework and the components raise.
inline constexpr unsigned int BufferTooSmall = 3011;    // the caller's buffer cannot hold the result
inline constexpr unsigned int UnexpectedFailure = 3012; // an exception of no known kind
inline constexpr unsigned int TextMessage = 3013;       // a free text, the message's only argument
inline constexpr unsigned int MissingObject = 3014;     // an object missing or in the wrong state
inline constexpr unsigned int MissingArgument = 3015;   // a null or out-of-range argument
inline constexpr unsigned int OutOfMemory = 3016;       // an allocation or a resource that could not be made
inline constexpr unsigned int StepFailed = 3019;        // the named step failed; its name is the text
inline constexpr unsigned int LoggedText = 3020;        // a logged text without a message id of its own
inline constexpr unsigned int ArgumentTooLong = 3021;
inline constexpr unsigned int NotOffered = 3022;        // an operation this side does not offer
inline constexpr unsigned int NoOwnerConnection = 3434; // a bridge without the connection that owns it
inline constexpr unsigned int ChannelReleased = 11017;  // the channel or its connection was released
inline constexpr unsigned int NoMoreData = 11018;       // no bytes left to read
inline constexpr unsigned int NoChannel = 11022;        // a request or an outbound stream without channel
inline constexpr unsigned int NoSuchComponent = 11068;  // the child, owner or connection looked up is not there
inline constexpr unsigned int NoSuchId = 11112;         // no component under the id, or no free id
inline constexpr unsigned int BadInput = 11121;         // a length or an address that the input cannot hold
inline constexpr unsigned int StreamFailure = 11114;    // an input/output failure of the stream library
inline constexpr unsigned int NoReply = 11126;          // no reply within the time-out
inline constexpr unsigned int SocketFailure = 11130;
inline constexpr unsigned int PeerIncompatible = 11188; // the local schema does not accept the peer's version
inline constexpr unsigned int ConnectionReset = 11226;  // the peer reset the connection
inline constexpr unsigned int PipeClosed = 11341;
inline constexpr unsigned int WouldBlock = 11376;       // a socket would block; the operation resumes later

// Component model: components, classes, factories and their version maps.
inline constexpr unsigned int NotRegisteredHere = 11042;
inline constexpr unsigned int NoPeerVersion = 11043;
inline constexpr unsigned int FactoryNotKept = 11044;
inline constexpr unsigned int ClassNotRegistered = 11045;
inline constexpr unsigned int PeerRefusedClass = 11046;
inline constexpr unsigned int PeerVersionNotStored = 11047;
inline constexpr unsigned int LoadClassFailed = 11048;
inline constexpr unsigned int CopyAddFailed = 11049;
inline constexpr unsigned int CopyClearFailed = 11050;
inline constexpr unsigned int MergeAddFailed = 11052;
inline constexpr unsigned int ReadFailed = 11053;
inline constexpr unsigned int ReadClearFailed = 11054;
inline constexpr unsigned int ChildNotKept = 11058;
inline constexpr unsigned int ChildSnapshotFailed = 11060;
inline constexpr unsigned int ClassNameNotSet = 11062;
inline constexpr unsigned int ClassNameTooLong = 11063;
inline constexpr unsigned int NoPeerVersionMap = 11066;
inline constexpr unsigned int PeerVersionsNotSet = 11067;
inline constexpr unsigned int ClassMissing = 11071;
inline constexpr unsigned int VersionNotKept = 11072;
inline constexpr unsigned int NoRequestHandler = 11113;
inline constexpr unsigned int BadSchema = 11129; // a record that its class's schema does not describe
inline constexpr unsigned int PeerClassVersionNotStored = 11244;
inline constexpr unsigned int PeerClassVersionChanged = 11245;

// Channels and their requests.
inline constexpr unsigned int ReadLockFailed = 11023;
inline constexpr unsigned int ReadUnlockFailed = 11024;
inline constexpr unsigned int ReadLockAlreadyHeld = 11025;
inline constexpr unsigned int LockNotHeld = 11026;
inline constexpr unsigned int ReadLockTimeout = 11029;
inline constexpr unsigned int ChannelWithoutOwner = 11030;
inline constexpr unsigned int NoMark = 11031; // no input mark to return to; a bridge channel that cannot reconnect
inline constexpr unsigned int WriteLockFailed = 11034;
inline constexpr unsigned int WriteUnlockFailed = 11035;
inline constexpr unsigned int WriteLockAlreadyHeld = 11036;
inline constexpr unsigned int WriteLockTimeout = 11040;
inline constexpr unsigned int RequestNotSent = 11125;
inline constexpr unsigned int BadString = 11224;
inline constexpr unsigned int StringTooLong = 11225;
inline constexpr unsigned int RequestNotRead = 11378;

// The bridge and its channels.
inline constexpr unsigned int WaitRunning = 11010;
inline constexpr unsigned int ChannelRefusedRelease = 11012;
inline constexpr unsigned int LiveMapRefused = 11016;
inline constexpr unsigned int ListenerNotRegistered = 11020;
inline constexpr unsigned int NoSuchChannel = 11021;
inline constexpr unsigned int NoChannelMade = 11032;
inline constexpr unsigned int NotTheOutboundOwner = 11033;
inline constexpr unsigned int PayloadLeftOver = 11122;
inline constexpr unsigned int ListenerNotSet = 11128;
// Bridge routers, their dedicated channels and their shared request buffers.
inline constexpr unsigned int ListenerNotAdded = 11013;
inline constexpr unsigned int ChannelRefused = 11015;     // a dedicated outbound channel refused its start
inline constexpr unsigned int RequestsCancelled = 11339;  // pending hand-overs given up; the request lock not had
inline constexpr unsigned int RouterNotKept = 11340;

// Connections: set-up, registry, server and the handshake of the protocol handlers.
inline constexpr unsigned int RegistryRefused = 11075;
inline constexpr unsigned int ClientCookieMismatch = 11076;
inline constexpr unsigned int ClientInflaterNotMade = 11077;
inline constexpr unsigned int OutputStreamNotMade = 11078;
inline constexpr unsigned int NoSocketTransport = 11079;
inline constexpr unsigned int ClientDeflaterNotMade = 11080;
inline constexpr unsigned int InputStreamNotMade = 11081;
// The notices that report a new connection, by transport and cipher.
inline constexpr unsigned int ConnectedUnknownTransport = 11082;
inline constexpr unsigned int ConnectedTLS = 11083;
inline constexpr unsigned int ConnectedTLSCipherDES = 11084;
inline constexpr unsigned int ConnectedTLSCipher20 = 11085;
inline constexpr unsigned int ConnectedTLSCipher40 = 11086;
inline constexpr unsigned int ConnectedTLSCipher80 = 11087;
inline constexpr unsigned int ConnectedTCPCipher = 11088;
inline constexpr unsigned int ConnectedTCPCipherDES = 11089;
inline constexpr unsigned int ConnectedTCPPlain = 11090;
inline constexpr unsigned int NoAcceptedConnection = 11091;
inline constexpr unsigned int HostBusy = 11094;
inline constexpr unsigned int ServerCookieMismatch = 11095;
inline constexpr unsigned int NegotiationFailed = 11098;
inline constexpr unsigned int NegotiationUnexpected = 11099;
inline constexpr unsigned int TLSRequired = 11103;
inline constexpr unsigned int PlainTCPRequired = 11104;
inline constexpr unsigned int NoTransport = 11105;
inline constexpr unsigned int ConnectFailed = 11111;
inline constexpr unsigned int NotConnected = 11131;
inline constexpr unsigned int LingerNotSet = 11132;
inline constexpr unsigned int NoDelayNotSet = 11133;
inline constexpr unsigned int HostUnknown = 11223;
inline constexpr unsigned int OptionsRefused = 11375; // the transport options that the peer offered or answered
inline constexpr unsigned int NegotiationPeerFailed = 11377;

// Transports: plain TCP with its key exchange, and TLS.
inline constexpr unsigned int TcpClientFailed = 11002;
inline constexpr unsigned int InvalidCipher = 11108;
inline constexpr unsigned int SslEndOfStream = 11136;
inline constexpr unsigned int SslNoLibrary = 11138;
inline constexpr unsigned int SslClientFailed = 11141;
inline constexpr unsigned int SslClientUnexpected = 11142;
inline constexpr unsigned int SslDeclined = 11143;
inline constexpr unsigned int SslNoCourier = 11145;
inline constexpr unsigned int SslAlertNotShown = 11146;
inline constexpr unsigned int SslNoCertificate = 11147;
inline constexpr unsigned int SslClientHandshakeFailed = 11148;
inline constexpr unsigned int SslClientNoContext = 11149;
inline constexpr unsigned int SslClientNoDescriptor = 11150;
inline constexpr unsigned int SslClientNoSSL = 11151;
inline constexpr unsigned int SslServerFailed = 11153;
inline constexpr unsigned int SslServerUnexpected = 11154;
inline constexpr unsigned int SslCipherDESRefused = 11155;
inline constexpr unsigned int SslCipher40Refused = 11156;
inline constexpr unsigned int SslCipher20Refused = 11157;
inline constexpr unsigned int SslCipher80Refused = 11158;
inline constexpr unsigned int SslServerHandshakeFailed = 11159;
inline constexpr unsigned int SslChainRefused = 11160;
inline constexpr unsigned int SslServerNoContext = 11161;
inline constexpr unsigned int SslKeyMismatch = 11162;
inline constexpr unsigned int SslKeyRefused = 11163;
inline constexpr unsigned int SslSecureNoticeNotGiven = 11164;
inline constexpr unsigned int SslServerNoDescriptor = 11165;
inline constexpr unsigned int SslServerNoSSL = 11166;
inline constexpr unsigned int SslCAFileFailed = 11168;
inline constexpr unsigned int SslCAFileUnexpected = 11169;
inline constexpr unsigned int SslCAFileNotCreated = 11170;
inline constexpr unsigned int SslCAUnreadable = 11171;
inline constexpr unsigned int TcpClientUnexpected = 11196;
inline constexpr unsigned int KeyWrongAnswer = 11200;
inline constexpr unsigned int KeyBadKeyLength = 11201;
inline constexpr unsigned int KeyBadVectorLength = 11202;
inline constexpr unsigned int TcpClientExchangeIOFailure = 11203;
inline constexpr unsigned int TcpNoStreams = 11204;
inline constexpr unsigned int TcpServerUnexpected = 11205;
inline constexpr unsigned int KeyWrongConfirmation = 11208;
inline constexpr unsigned int KeyBadEncipheredKey = 11209;
inline constexpr unsigned int KeyBadEncipheredVector = 11210;
inline constexpr unsigned int TcpServerExchangeIOFailure = 11211;
inline constexpr unsigned int KeyBadExponentLength = 11212;
inline constexpr unsigned int KeyBadModulusLength = 11213;
inline constexpr unsigned int TcpServerNoStreams = 11215;

// The client log.
inline constexpr unsigned int LogDirectoryFailed = 11358;
inline constexpr unsigned int LogHeaderFailed = 11359;
inline constexpr unsigned int LogFullPathFailed = 11360;
inline constexpr unsigned int LogNameFailed = 11361;
inline constexpr unsigned int LogPathFailed = 11362;
inline constexpr unsigned int LogTimeFailed = 11363;
inline constexpr unsigned int LogOpenFailed = 11365;
inline constexpr unsigned int LogCleanerFailed = 11367;
inline constexpr unsigned int LogFileFailed = 11368;
inline constexpr unsigned int LogTransferFailed = 11370;
inline constexpr unsigned int LogReopenFailed = 11373;
inline constexpr unsigned int LogRenameFailed = 11374;

// The pinger.
inline constexpr unsigned int PingFailed = 11118;
inline constexpr unsigned int HostSaysNo = 11119;      // the host answered the ping with a refusal

// The session component.
inline constexpr unsigned int ListenerRefused = 11019; // the connection refused a session's listener
inline constexpr unsigned int NoPasswordBuffer = 14701;
inline constexpr unsigned int NoBrander = 14702;
inline constexpr unsigned int NoCachedPasswordStore = 14731;
inline constexpr unsigned int ReturnCachedPasswordFailed = 14732;
inline constexpr unsigned int KeepCachedPasswordFailed = 14733;
inline constexpr unsigned int ForgetCachedPasswordFailed = 14757;
inline constexpr unsigned int ConnectionNotMade = 15002; // the session's connection could not be made

// The cached-password file: the failures of ClientSideCachedPassword's operations.
namespace password {
inline constexpr unsigned int NoBufferForBlob = 14714;
inline constexpr unsigned int DecryptionFailed = 14715;
inline constexpr unsigned int GetPathFailed = 14716;
inline constexpr unsigned int GetOpenFailed = 14717;
inline constexpr unsigned int BlobShort = 14718;
inline constexpr unsigned int LengthShort = 14719;
inline constexpr unsigned int GetNullBlob = 14720;
inline constexpr unsigned int GetOtherFailure = 14721;
inline constexpr unsigned int ProfileNotAppended = 14722;
inline constexpr unsigned int DataDirectoryFailed = 14723;
inline constexpr unsigned int HomeUnknown = 14724;
inline constexpr unsigned int HomeNotCreated = 14725;
inline constexpr unsigned int PathUnexpected = 14726;
inline constexpr unsigned int PathOtherFailure = 14727;
inline constexpr unsigned int HasPathFailed = 14728;
inline constexpr unsigned int HasUnexpected = 14729;
inline constexpr unsigned int HasOtherFailure = 14730;
inline constexpr unsigned int BlobWithoutBytes = 14734;
inline constexpr unsigned int SetCreateFailed = 14735;
inline constexpr unsigned int EncryptionFailed = 14736;
inline constexpr unsigned int SetPathFailed = 14737;
inline constexpr unsigned int BlobNotWritten = 14738;
inline constexpr unsigned int LengthNotWritten = 14739;
inline constexpr unsigned int SetNullBlob = 14740;
inline constexpr unsigned int SetOtherFailure = 14741;
inline constexpr unsigned int DeletePathFailed = 14753;
inline constexpr unsigned int DeleteUnexpected = 14754;
inline constexpr unsigned int DeleteOtherFailure = 14755;
} // namespace password

// The display component.
inline constexpr unsigned int ComputerNameUnread = 16001;

} // namespace corvane::msg

