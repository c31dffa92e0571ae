# cmake -DSRC=<espeak-ng-data dir> -DDEST=<data dir beside the program> -P copy_espeak_data.cmake
# Copies the phoneme data into assets/tts/espeak-ng-data and writes assets/tts/asset_manifest.txt: one asset key
# a line ("assets/tts/espeak-ng-data/<relative path>"), sorted, which the application reads instead of listing
# the folder.
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${SRC} ${SRC}/*)
list(SORT files)
set(target ${DEST}/assets/tts/espeak-ng-data)
set(manifest "")
foreach(f ${files})
  get_filename_component(dir ${f} DIRECTORY)
  file(COPY ${SRC}/${f} DESTINATION ${target}/${dir})
  string(APPEND manifest "assets/tts/espeak-ng-data/${f}\n")
endforeach()
file(WRITE ${DEST}/assets/tts/asset_manifest.txt.new "${manifest}")
file(COPY_FILE ${DEST}/assets/tts/asset_manifest.txt.new ${DEST}/assets/tts/asset_manifest.txt ONLY_IF_DIFFERENT)
file(REMOVE ${DEST}/assets/tts/asset_manifest.txt.new)
