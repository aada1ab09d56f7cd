#include "tools/issue/issue_run.h"

namespace formiqa {

void addIssueRunCommands(std::map<std::string, Command>&) {}

}  // namespace formiqa
