cmake_minimum_required(VERSION 3.25)
# Copies a text file (filling in the default portal host) and writes it as a C++ string constant.
#   -DINPUT=file -DNAME=symbol -DCPP_OUT=file.cpp -DTEXT_OUT=file.txt [-DDEFAULT_PORTAL_HOST=host]
file(READ "${INPUT}" text)
if(DEFINED DEFAULT_PORTAL_HOST)
  string(REPLACE "@DEFAULT_PORTAL_HOST@" "${DEFAULT_PORTAL_HOST}" text "${text}")
endif()
file(WRITE "${TEXT_OUT}" "${text}")
# Bytes, not a string literal: any text survives, whatever its characters.
file(READ "${TEXT_OUT}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
string(REGEX REPLACE "(('[^']*',){32})" "\\1\n" bytes "${bytes}")
file(WRITE "${CPP_OUT}.new"
  "// Generated from web/ at build time.\n#include <string>\nnamespace formiqa {\n"
  "static const char ${NAME}_bytes[] = {${bytes}'\\0'};\n"
  "extern const std::string ${NAME}(${NAME}_bytes, sizeof ${NAME}_bytes - 1);\n}\n")
file(COPY_FILE "${CPP_OUT}.new" "${CPP_OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${CPP_OUT}.new")
