#pragma once
// The word that names the client's per-user data directory (HOME/.<word>) and begins the names
// of its log files. The product brander hands it out as one of its strings; code that runs
// without a brander uses it directly.

namespace corvane {

inline constexpr char DataDirectoryWord[] = "zu-vovezu";

} // namespace corvane
