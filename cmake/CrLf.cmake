# Copies a text file with CR LF line ends: cmake -DFROM=... -DTO=... -P CrLf.cmake
file(READ "${FROM}" text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${TO}" "${text}")
