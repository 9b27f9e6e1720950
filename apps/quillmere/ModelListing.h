#pragma once

#include <iosfwd>
#include <string>

namespace Quillmere::Player {

// `quillmere --list-models EMAIL`: signs the address in (the remembered user of that address
// needs no password; otherwise the password is read from `passwordInput`, without echo when it
// is a terminal), prints the account's models as the model list shows them, one display name a
// line, newest first, and answers the exit status: 0, or 1 with the reason on `errors`.
int ListModels(const std::string& email, std::istream& passwordInput, std::ostream& out,
               std::ostream& errors);

}  // namespace Quillmere::Player
