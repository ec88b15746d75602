/*
 * Maps host request ids to handlers that read the arguments in wire order, run the operation on
 * r.io and write the result. Arguments are read before the first r.reply(), because that call ends
 * the reading. Handlers that take paths still read every argument after a malformed one and then
 * skip the operation through namesValid(). Some replies send the status first and the values only
 * on success; others send the values first, even after a failure. Reads, and writes of at most
 * ReadPiece bytes, go through the component's transfer buffer.
 */
#include "Components/File/FileRequestTable.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Components/File/FileRequest.h"
#include "Components/File/FindFileData.h"
#include "Components/File/GenericFileIOInterface.h"
#include "cs/component/CS_ProgramMonitor.h"

namespace {

constexpr long FileModule = 0x80000800;
constexpr unsigned int SituationNote = 0x40000008;
constexpr unsigned int SituationFailure = 0x40000002;
// Buffer sizes of the name queries, in characters.
constexpr int MinNameBuffer = 1;
constexpr int MaxNameBuffer = 2048;
constexpr unsigned int OutOfMemory = 14;
// The offset that reads and writes at the current position.
constexpr int64_t CurrentPosition = -1;

// ---- handles ----

void openFile(FileRequest& r, bool withAttributes)
{
    std::wstring path = r.in.path();
    unsigned int access = r.in.byte();
    unsigned int share = r.in.byte();
    unsigned int disposition = r.in.byte();
    unsigned int flags = 0;
    // Older file servers (revision 0 or lower) send no flags; an unknown version sends them.
    std::optional<int> revision = withAttributes ? std::nullopt : r.serverRevision();
    // Request 50 leaves the revision empty and so always reads the flags. For request 1, revision
    // 0 skips the integer and flags stay 0, while revision 1 reads it. Reading an integer that the
    // peer did not send would run past the end of the request.
    if (!revision || *revision > 0)
        flags = static_cast<unsigned int>(r.in.integer());
    RDFILE_ATTRIBUTE_DATA attributes;
    RDFileHandle handle = 0;
    // namesValid() is tested only after the last argument was read, and before the operation, so a
    // malformed path never reaches open.
    bool ok = r.namesValid() && r.io.open(path.c_str(), access, share, disposition, flags,
                                          withAttributes ? &attributes : nullptr, handle);
    FileReplyWriter& out = r.reply();
    out.status(ok);
    // The attributes precede the handle and go out only for request 50; a failed open sends
    // neither.
    if (ok && withAttributes)
        out.attributes(attributes);
    if (ok)
        out.longValue(static_cast<int64_t>(handle));
    out.error(ok);
}

void open(FileRequest& r)
{
    openFile(r, false);
}

void openWithAttributes(FileRequest& r)
{
    openFile(r, true);
}

void close(FileRequest& r)
{
    // The handle needs a statement of its own: C++17 evaluates r.reply() before the argument of
    // statusAndError, and the request can no longer be read after that. The other one-line replies
    // below depend on the same order.
    RDFileHandle handle = r.in.handle();
    r.reply().statusAndError(r.io.close(handle));
}

// A read reply holds at most this many bytes of the file at once; the transfer buffer holds
// no more for a write.
constexpr int ReadPiece = 1 << 20;

// Requests 3 and 51 for more than ReadPiece bytes: the count, known from the file's size before
// the first byte goes, then the bytes in pieces. Should the file shrink meanwhile (another
// program truncating it), zeros make up the announced count, so that the reply stays whole.
void readInPieces(FileRequest& r, RDFileHandle handle, int64_t offset, int count, bool positioned)
{
    uint32_t total = 0;
    // This also moves the handle to the offset, which is why the loop can read at the current
    // position. It has to come before the first piece.
    bool ok = r.io.readableBytes(handle, count, offset, total);
    FileReplyWriter& out = r.reply();
    out.status(ok);
    if (!ok) {
        out.error(ok);
        return;
    }
    // The time record's place is ahead of the count and the bytes, so an empty one goes out before
    // any piece is read.
    if (positioned)
        out.time(RDFILETIME{});
    // From here on the reply has promised total bytes, and the loop has to deliver exactly that
    // many.
    out.integer(static_cast<int>(total));
    std::vector<unsigned char>& buffer = r.transferBuffer;
    for (uint32_t sent = 0; sent < total;) {
        // A total of 2,621,440 goes out as two pieces of 1,048,576 bytes and a last one of
        // 524,288.
        int piece = static_cast<int>(std::min<uint32_t>(total - sent, ReadPiece));
        uint32_t n = 0;
        // A failed read is handled like an empty one: the success status has already been written,
        // so neither can be reported any more.
        if (!r.io.read(handle, buffer, piece, n, CurrentPosition, nullptr) || n == 0)
            buffer.assign(static_cast<size_t>(piece), 0);
        int got = static_cast<int>(std::min<size_t>(buffer.size(), static_cast<size_t>(piece)));
        out.bytes(buffer.data(), got);
        sent += static_cast<uint32_t>(got);
    }
}

// Requests 3 and 51: the status, (51) a time record, then the count and the bytes read.
void readFrom(FileRequest& r, bool positioned)
{
    RDFileHandle handle = r.in.handle();
    // Request 3 carries no offset field, so none may be read for it; request 51 has one between
    // the handle and the count.
    int64_t offset = positioned ? r.in.longValue() : CurrentPosition;
    int count = r.in.integer();
    // A count of exactly 1,048,576 still takes the single read below; 1,048,577 goes out in
    // pieces.
    if (count > ReadPiece) {
        readInPieces(r, handle, offset, count, positioned);
        return;
    }
    std::vector<unsigned char>& buffer = r.transferBuffer;
    uint32_t n = 0;
    RDFILETIME time;
    // The read finishes before the reply is written, because the status and the count travel ahead
    // of the bytes.
    bool ok = r.io.read(handle, buffer, count, n, offset, &time);
    // Bounded by the buffer as well as by n, so that the reply never takes bytes from beyond the
    // buffer's end.
    int sent = static_cast<int>(std::min<size_t>(n, buffer.size()));
    FileReplyWriter& out = r.reply();
    out.status(ok);
    if (ok) {
        if (positioned)
            out.time(time);
        out.integer(sent);
        out.bytes(buffer.data(), sent);
    }
    out.error(ok);
}

void read(FileRequest& r)
{
    readFrom(r, false);
}

void readAt(FileRequest& r)
{
    readFrom(r, true);
}

// Requests 4 and 52: the status, (52) a time record, then the count written. A count whose
// bytes cannot be held is drained and answered as out of memory. The bytes of a write up to
// ReadPiece land in the component's transfer buffer; a larger write's get a buffer of their
// own, so that the component does not keep one that size.
void writeTo(FileRequest& r, bool positioned)
{
    RDFileHandle handle = r.in.handle();
    int64_t offset = positioned ? r.in.longValue() : CurrentPosition;
    int count = r.in.integer();
    std::vector<unsigned char> large;
    // A negative count also selects the transfer buffer, but r.in.bytes then throws before it
    // reads any data.
    std::vector<unsigned char>& data = count <= ReadPiece ? r.transferBuffer : large;
    if (!r.in.bytes(count, data)) {
        FileReplyWriter& out = r.reply();
        out.status(false);
        // No operation ran, so there is no last error to report; the code is written directly
        // after the failed status.
        out.integer(static_cast<int>(OutOfMemory));
        return;
    }
    uint32_t n = 0;
    RDFILETIME time;
    // The length passed is count and not data.size(): the transfer buffer can be longer than this
    // request. If it held 4096 bytes and 100 arrive now, only the first 100 belong to this write.
    bool ok = r.io.write(handle, data.data(), count, n, offset, &time);
    FileReplyWriter& out = r.reply();
    out.status(ok);
    if (ok) {
        if (positioned)
            out.time(time);
        out.integer(static_cast<int>(n));
    }
    out.error(ok);
}

void write(FileRequest& r)
{
    writeTo(r, false);
}

void writeAt(FileRequest& r)
{
    writeTo(r, true);
}

void getFileInfo(FileRequest& r)
{
    RDFileHandle handle = r.in.handle();
    RDFILE_ATTRIBUTE_DATA attributes;
    uint32_t serial = 0, links = 0;
    uint64_t index = 0;
    bool ok = r.io.getFileInfo(handle, attributes, serial, links, index);
    FileReplyWriter& out = r.reply();
    out.status(ok);
    if (ok) {
        out.attributes(attributes);
        out.integer(static_cast<int>(serial));
        out.integer(static_cast<int>(links));
        out.longValue(static_cast<int64_t>(index));
    }
    out.error(ok);
}

void setEOF(FileRequest& r)
{
    RDFileHandle handle = r.in.handle();
    r.reply().statusAndError(r.io.setEOF(handle));
}

// Request 9 is not offered: it always fails with whatever error code stands.
void refused(FileRequest& r)
{
    // The argument is consumed although nothing uses it, so that the request has been read to its
    // end before the reply opens.
    r.in.longValue();
    r.reply().statusAndError(false);
}

void getFileSize(FileRequest& r)
{
    RDFileHandle handle = r.in.handle();
    int64_t size = 0;
    bool ok = r.io.getFileSize(handle, size);
    FileReplyWriter& out = r.reply();
    out.status(ok);
    if (ok)
        out.longValue(size);
    out.error(ok);
}

void setFilePointer(FileRequest& r)
{
    RDFileHandle handle = r.in.handle();
    int64_t distance = r.in.longValue();
    int method = r.in.integer();
    int64_t position = 0;
    bool ok = r.io.setFilePointer(handle, distance, method, position);
    FileReplyWriter& out = r.reply();
    out.status(ok);
    if (ok)
        out.longValue(position);
    out.error(ok);
}

// Requests 38 and 39 carry the same three fields, so one function reads them and lock only selects
// the operation.
void lockRange(FileRequest& r, bool lock)
{
    RDFileHandle handle = r.in.handle();
    int64_t offset = r.in.longValue();
    int64_t length = r.in.longValue();
    bool ok = lock ? r.io.lockFile(handle, offset, length) : r.io.unlockFile(handle, offset, length);
    r.reply().statusAndError(ok);
}

void lockFile(FileRequest& r)
{
    lockRange(r, true);
}

void unlockFile(FileRequest& r)
{
    lockRange(r, false);
}

// ---- change notifications ----

void findFirstChangeNotification(FileRequest& r)
{
    std::wstring path = r.in.path();
    bool subtree = r.in.boolean();
    int filter = r.in.integer();
    uint64_t notification = 0;
    bool ok = r.namesValid() && r.io.findFirstChangeNotification(path.c_str(), subtree, filter, notification);
    FileReplyWriter& out = r.reply();
    out.status(ok);
    if (ok)
        out.longValue(static_cast<int64_t>(notification));
    out.error(ok);
}

// The operation is a template argument, so each instance is a plain function that fits the table's
// pointer type while sharing one body. The same technique serves onPath, onName and onVolumeValue.
template <bool (GenericFileIOInterface::*Operation)(uint64_t)>
void onNotification(FileRequest& r)
{
    uint64_t notification = static_cast<uint64_t>(r.in.longValue());
    r.reply().statusAndError((r.io.*Operation)(notification));
}

// ---- paths ----

// Requests that take one path and answer the status and error.
template <bool (GenericFileIOInterface::*Operation)(wchar_t const*)>
void onPath(FileRequest& r)
{
    std::wstring path = r.in.path();
    // The && keeps the operation from running on a malformed path; the request is then answered as
    // a failure.
    r.reply().statusAndError(r.namesValid() && (r.io.*Operation)(path.c_str()));
}

void copyFile(FileRequest& r)
{
    std::wstring source = r.in.path();
    std::wstring destination = r.in.path();
    bool failIfExists = r.in.boolean();
    // One malformed path of the two is enough to refuse the copy, since the reader's flag never
    // turns true again within a request.
    r.reply().statusAndError(r.namesValid() && r.io.copyFile(source.c_str(), destination.c_str(), failIfExists));
}

void moveFile(FileRequest& r)
{
    std::wstring source = r.in.path();
    std::wstring destination = r.in.path();
    unsigned int flags = static_cast<unsigned int>(r.in.integer());
    r.reply().statusAndError(r.namesValid() && r.io.moveFile(source.c_str(), destination.c_str(), flags));
}

// Request 11: the operation fills neither size word; they travel as 0.
void getCompressedFileSize(FileRequest& r)
{
    std::wstring path = r.in.path();
    uint32_t low = 0, high = 0;
    bool ok = r.namesValid() && r.io.getCompressedFileSize(path.c_str(), low, high);
    FileReplyWriter& out = r.reply();
    // Both words are written whatever ok says, ahead of the status, so the layout is the same for
    // success and failure.
    out.integer(static_cast<int>(low));
    out.integer(static_cast<int>(high));
    out.statusAndError(ok);
}

void getDiskFreeSpace(FileRequest& r)
{
    std::wstring path = r.in.path();
    uint32_t sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, totalClusters = 0;
    bool ok = r.namesValid() && r.io.getDiskFreeSpace(path.c_str(), sectorsPerCluster, bytesPerSector,
                                                      freeClusters, totalClusters);
    FileReplyWriter& out = r.reply();
    // The four values go out even after a failure, as 0 where the operation set nothing. The cast
    // keeps the 32 bits: 4,000,000,000 clusters travel as -294,967,296, which the host can read
    // back as unsigned.
    for (uint32_t value : {sectorsPerCluster, bytesPerSector, freeClusters, totalClusters})
        out.integer(static_cast<int>(value));
    out.statusAndError(ok);
}

void getDiskFreeSpaceEx(FileRequest& r)
{
    std::wstring path = r.in.path();
    uint64_t available = 0, total = 0, free = 0;
    bool ok = r.namesValid() && r.io.getDiskFreeSpaceEx(path.c_str(), available, total, free);
    FileReplyWriter& out = r.reply();
    for (uint64_t value : {available, total, free})
        out.longValue(static_cast<int64_t>(value));
    out.statusAndError(ok);
}

// Request 15 answers the drive type alone, -1 for an unmapped drive.
void getDriveType(FileRequest& r)
{
    std::wstring path = r.in.path();
    int type = -1;
    // The operation's result is dropped because this reply has no status field; type stays -1
    // unless the operation changes it, and also when the path was malformed.
    if (r.namesValid())
        r.io.getDriveType(path.c_str(), type);
    r.reply().integer(type);
}

void getFileAttributes(FileRequest& r)
{
    std::wstring path = r.in.path();
    RDFILE_ATTRIBUTE_DATA attributes;
    bool ok = r.namesValid() && r.io.getFileAttributes(path.c_str(), attributes);
    FileReplyWriter& out = r.reply();
    // The record is part of the reply even when the call failed or never ran, so the host finds
    // the status at the same place.
    out.attributes(attributes);
    out.statusAndError(ok);
}

void getLogicalDrives(FileRequest& r)
{
    uint32_t mask = 0;
    bool ok = r.io.getLogicalDrives(mask);
    FileReplyWriter& out = r.reply();
    out.integer(static_cast<int>(mask));
    out.statusAndError(ok);
}

// Requests 19 and 23: a name into a buffer of the host's size, bounded to 1..2048 characters;
// after a failure the empty text.
template <bool (GenericFileIOInterface::*Operation)(wchar_t const*, wchar_t*, int)>
void onName(FileRequest& r)
{
    std::wstring path = r.in.path();
    // A size of 0 or less becomes 1, room for the terminator alone, and 5000 becomes 2048. The
    // clamp also keeps the host's number from sizing the allocation directly.
    int size = std::clamp(r.in.integer(), MinNameBuffer, MaxNameBuffer);
    std::vector<wchar_t> name(static_cast<size_t>(size), L'\0');
    bool ok = r.namesValid() && (r.io.*Operation)(path.c_str(), name.data(), size);
    // Ends the text even if the operation filled the whole buffer; size is at least 1, so there is
    // always a last element.
    name.back() = L'\0';
    FileReplyWriter& out = r.reply();
    out.text(ok ? name.data() : L"");
    out.statusAndError(ok);
}

// Requests 20 to 22: one int value of the path's drive.
template <bool (GenericFileIOInterface::*Operation)(wchar_t const*, uint32_t&)>
void onVolumeValue(FileRequest& r)
{
    std::wstring path = r.in.path();
    uint32_t value = 0;
    bool ok = r.namesValid() && (r.io.*Operation)(path.c_str(), value);
    FileReplyWriter& out = r.reply();
    // The value stays 0 when the operation was skipped or set nothing, and is sent ahead of the
    // status in either case.
    out.integer(static_cast<int>(value));
    out.statusAndError(ok);
}

void setFileAttributes(FileRequest& r)
{
    std::wstring path = r.in.path();
    uint32_t attributes = static_cast<uint32_t>(r.in.integer());
    r.reply().statusAndError(r.namesValid() && r.io.setFileAttributes(path.c_str(), attributes));
}

void setFileTime(FileRequest& r)
{
    std::wstring path = r.in.path();
    RDFileHandle handle = r.in.handle();
    // Each time is a flag, followed by a record only if the flag is true, so all three must be
    // read in this order to stay in step with the channel.
    std::optional<RDFILETIME> creation = r.in.optionalTime();
    std::optional<RDFILETIME> lastAccess = r.in.optionalTime();
    std::optional<RDFILETIME> lastWrite = r.in.optionalTime();
    // An absent time is passed as null, which leaves that time of the file unchanged. The pointers
    // refer to the locals above and are valid only during the call.
    bool ok = r.namesValid() &&
              r.io.setFileTime(path.c_str(), handle, creation ? &*creation : nullptr,
                               lastAccess ? &*lastAccess : nullptr, lastWrite ? &*lastWrite : nullptr);
    r.reply().statusAndError(ok);
}

// ---- searches and drives ----

void getFindFileObject(FileRequest& r)
{
    std::wstring path = r.in.path();
    bool flag = r.in.boolean();
    uint64_t searchHandle = 0;
    std::unique_ptr<FindFileObject> found;
    bool ok = r.namesValid() && r.io.getFindFileObject(path.c_str(), flag, searchHandle, found);
    FileReplyWriter& out = r.reply();
    out.status(ok);
    if (ok) {
        // The entries are written before the search handle. The container is still owned here and
        // is freed when the handler returns.
        out.entries(found.get());
        out.longValue(static_cast<int64_t>(searchHandle));
    }
    out.error(ok);
}

void getDirList(FileRequest& r)
{
    std::wstring path = r.in.path();
    std::unique_ptr<FindFileObject> found;
    // Unlike getFindFileObject, this takes no flag and yields no search handle, so the reply ends
    // with the entries and the error.
    bool ok = r.namesValid() && r.io.getDirList(path.c_str(), found);
    FileReplyWriter& out = r.reply();
    out.status(ok);
    if (ok)
        out.entries(found.get());
    out.error(ok);
}

// Request 44 notes its start and end with the default monitor; an operation that throws
// answers status 0 alone.
void getClientDrivesInfo(FileRequest& r)
{
    // Kept in the request and not in a local, so that the situation recorded last is still there
    // after the handler returns.
    r.monitor = CS_ProgramMonitor::getDefaultMonitor();
    r.monitor->recordSituation(SituationNote, FileModule, L"Processing request for client drive information.");
    r.monitor->respondToSituation(true);
    uint32_t mask = 0;
    std::vector<RDFILEIO_DRIVE_INFORMATION> drives;
    bool ok = false;
    try {
        ok = r.io.getClientDrivesInfo(mask, drives);
    } catch (std::exception const&) {
        // Recorded before the reply is written; ok stays false, so a partly filled mask or list is
        // not sent.
        r.monitor->recordSituation(SituationFailure, FileModule,
                                   L"Caugt an exception while obtaining client drive information.");
        ok = false;
    }
    FileReplyWriter& out = r.reply();
    out.status(ok);
    if (ok) {
        out.integer(static_cast<int>(mask));
        // No count precedes the records. The interface gives one per drive in the mask, so a mask
        // with two bits set is followed by two records.
        for (RDFILEIO_DRIVE_INFORMATION const& drive : drives)
            out.drive(drive);
    }
    // Also recorded after a failure, and not responded to here: that is left for the end of the
    // request.
    r.monitor->recordSituation(SituationNote, FileModule, L"Finished processing request for client drive information.");
}

// Must be at least the highest id in the rows below, as it sizes the table and bounds the lookup.
constexpr int LastRequest = 53;

using Table = std::array<FileRequestHandler, LastRequest + 1>;

Table makeTable()
{
    // The braces set every slot to null, so ids without a row, such as 10 and 12, have no handler.
    Table table{};
    std::pair<int, FileRequestHandler> const rows[] = {
        {1, open},
        {2, close},
        {3, read},
        {4, write},
        {5, getFileInfo},
        {6, setEOF},
        {7, onPath<&GenericFileIOInterface::createDirectory>},
        {8, copyFile},
        {9, refused},
        {11, getCompressedFileSize},
        {13, getDiskFreeSpace},
        {14, getDiskFreeSpaceEx},
        {15, getDriveType},
        {16, getFileAttributes},
        {17, getLogicalDrives},
        {19, onName<&GenericFileIOInterface::getVolumeName>},
        {20, onVolumeValue<&GenericFileIOInterface::getVolumeSerialNumber>},
        {21, onVolumeValue<&GenericFileIOInterface::getMaxComponentLength>},
        {22, onVolumeValue<&GenericFileIOInterface::getFileSystemFlags>},
        {23, onName<&GenericFileIOInterface::getFileSystemName>},
        {24, onPath<&GenericFileIOInterface::removeDirectory>},
        {27, onPath<&GenericFileIOInterface::deleteFile>},
        {28, setFileAttributes},
        {29, getFileSize},
        {30, moveFile},
        {31, setFilePointer},
        {32, findFirstChangeNotification},
        {33, onNotification<&GenericFileIOInterface::checkForChangeNotifications>},
        {34, onNotification<&GenericFileIOInterface::findNextChangeNotification>},
        {35, onNotification<&GenericFileIOInterface::findCloseChangeNotification>},
        {38, lockFile},
        {39, unlockFile},
        {43, getFindFileObject},
        {44, getClientDrivesInfo},
        {45, setFileTime},
        {50, openWithAttributes},
        {51, readAt},
        {52, writeAt},
        {53, getDirList},
    };
    // The index is not checked, so a row with an id above LastRequest would write past the array.
    // If an id appeared twice, the later row would win.
    for (auto const& [id, handler] : rows)
        table[static_cast<size_t>(id)] = handler;
    return table;
}

}  // namespace

FileRequestHandler FileRequestHandlerFor(int requestId)
{
    // Built once, on the first call; C++ makes this initialization thread-safe, and the table is
    // only read afterwards.
    static Table const table = makeTable();
    // The id is checked before it becomes an index: 0, negative ids and 54 return null here, while
    // an unused id such as 10 gets its null from the table.
    if (requestId < 1 || requestId > LastRequest)
        return nullptr;
    return table[static_cast<size_t>(requestId)];
}
