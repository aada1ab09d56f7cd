#include "tools/duplicate/dup_run.h"

namespace formiqa {

void addDupRunCommands(std::map<std::string, Command>&) {}

}  // namespace formiqa
