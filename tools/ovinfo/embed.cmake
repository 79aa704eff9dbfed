# Writes OUTPUT, a C++ source holding the bytes of INPUT and its file name.
file(READ ${INPUT} content HEX)
string(LENGTH "${content}" hex_length)
math(EXPR byte_count "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${content}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
get_filename_component(name ${INPUT} NAME)
file(WRITE ${OUTPUT} "// Generated from ${name}; do not edit.\n"
  "#include <cstddef>\n"
  "namespace ovinfo {\n"
  "extern const char kEmbeddedMachineName[] = \"${name}\";\n"
  "extern const unsigned char kEmbeddedMachine[] = {\n${bytes}0};\n"
  "extern const std::size_t kEmbeddedMachineSize = ${byte_count};\n"
  "}\n")
