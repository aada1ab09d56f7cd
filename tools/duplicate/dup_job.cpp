#include "tools/duplicate/dup_job.h"

namespace formiqa {

void addDupJobCommands(std::map<std::string, Command>&) {}

}  // namespace formiqa
