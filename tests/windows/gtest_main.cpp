// main() of the Windows test programs. Output goes out in binary mode: in
// text mode the C run-time writes "\r\n", and the test lister of CMake,
// reading the output under Wine, would take the "\r" for part of each name.
#include <fcntl.h>
#include <io.h>
#include <stdio.h>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
