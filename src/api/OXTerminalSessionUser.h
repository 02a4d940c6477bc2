#pragma once

namespace Orvex {

// The account a terminal session runs as: the logged-on user ("USER") or the system
// account ("SYSTEM").
enum class OXTerminalSessionUser { User = 0, System = 1 };

} // namespace Orvex
