"""A test host for the client's wire protocol, written from the protocol's description alone.

It shares nothing with the client's C++ code: its own encoders for the wire types, its own
negotiation, key exchange, cipher packets, compression, framing, handshake and request forms.
Modules, bottom up:
  wire         variable-length ints, tagged unsigned ints, modified UTF-8, versions, maps
  negotiation  the 8-byte blocks each side sends first
  crypto       raw RSA of the key exchange and the DES-CBC chains
  layers       byte layers stacked on the socket: TLS, cipher packets, zlib
  framing      the channel's packets and frames
  handshake    the host's side of the four handshake messages
  requests     request headers and the host's answers to framework, class-factory and
               program-monitor requests
  session      one accepted connection from negotiation to its end, with the rules it checks
  server       the listener and the line-based script interface of host.py
  session_host the bridge peer of the session's set-up: factories, products, pinger, session
  peers        the host's components paired with client classes inside the bridge, each on a
               channel of its own: file_peer, clipboard_peer, print_peer, audio_peer,
               browser_peer; client_printers asks the session component for the printers
Later peers (session, display, redirection components) add responders to requests.Responders.
"""
