# Writes the time of the build into a C++ source (OUTPUT): the definition of
# zel::boot::build::BUILD_TIME that the programs are linked with.
#   cmake -DOUTPUT=file.cpp -P build_time.cmake
string(TIMESTAMP now "%s" UTC)
file(WRITE ${OUTPUT} "// Written at each link of the programs after the run-time changed.\n"
                     "namespace zel::boot::build {\nextern const char BUILD_TIME[] = \"${now}\";\n}\n")
