# tesk_write_desktop_entry(<file> <start file> <icon>): the freedesktop desktop entry that starts
# the client through its start file. Both paths are absolute: the installation may lie anywhere,
# also outside the folders a desktop searches for icons.
function(tesk_write_desktop_entry file start icon)
  # Exec takes the path as one quoted argument: inside the quotes \ " ` $ are escaped with a
  # backslash, and the key's value escapes each backslash again; % is a field code unless doubled.
  set(exec "${start}")
  string(REPLACE "\\" "\\\\" exec "${exec}")
  foreach(special "\"" "`" "$")
    string(REPLACE "${special}" "\\${special}" exec "${exec}")
  endforeach()
  string(REPLACE "\\" "\\\\" exec "${exec}")
  string(REPLACE "%" "%%" exec "${exec}")
  string(REPLACE "\\" "\\\\" icon "${icon}")
  file(WRITE "${file}"
       "[Desktop Entry]\n"
       "Type=Application\n"
       "Name=TESK5\n"
       "Comment=Brisel Desktop Client\n"
       "Exec=\"${exec}\"\n"
       "Icon=${icon}\n"
       "Terminal=false\n"
       "Categories=Office;\n")
endfunction()
