#include "program/parts.h"

#include "logins/logins.h"

namespace formiqa {

void installParts(App& app) { app.install<Logins>(); }

}  // namespace formiqa
