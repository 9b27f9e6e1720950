#pragma once

#include <iosfwd>
#include <string>

#include "FileUpload.h"
#include "PublishOptions.h"

namespace Quillmere::Publish {

// The model's name as the list shows it and the bucket's keys hold it: lower case, checked to
// stay one folder of the account (a PublishError says what a name may hold).
std::string ModelFolderName(const std::string& name);

// Carries out the command: results on `out`, progress and refusals on `errors`; answers the exit
// status (0, or 1 with the reason on `errors`). `progressOnTerminal` draws a bar instead of
// percentage lines.
int RunPublish(const PublishOptions& options, std::ostream& out, std::ostream& errors,
               bool progressOnTerminal, UploadSettings uploadSettings = {});

}  // namespace Quillmere::Publish
