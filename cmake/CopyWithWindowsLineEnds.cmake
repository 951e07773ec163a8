# cmake -DFROM=file -DTO=file -P CopyWithWindowsLineEnds.cmake: a text file with CRLF line ends.
# (The settings file holds no @ signs for @ONLY to replace.)
configure_file("${FROM}" "${TO}" @ONLY NEWLINE_STYLE CRLF)
