// The page's side of symbols_web.cpp: a routine's name from the module's
// name section, found by the code offset of an instruction in it.
mergeInto(LibraryManager.library, {
  qav_routine: function (address, name, size) {
    var converter = wasmOffsetConverter;
    var found = converter.name_map[converter.getIndex(address)];
    if (!found) return 0;
    stringToUTF8(found, name, size);
    return 1;
  },
});
