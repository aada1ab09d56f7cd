#include "program/parts.h"

#include "logins/logins.h"
#include "tools/duplicate/dup_tool.h"

namespace formiqa {

void installParts(App& app) {
  app.install<Logins>();
  app.install<DupTool>();
}

}  // namespace formiqa
