# The program's texts in other languages. English is the source: the texts in the code are the
# keys, and resources/translations/vigilon_<language>.ts holds each language's translations.
#
#   vigilon-texts        finds every translated text in src/ (see src/app/texts/main.cpp) and
#                        writes them for lupdate (translations/texts.cpp) and the tests
#                        (translations/texts.json), in every build
#   lrelease             turns each .ts into translations/vigilon_<language>.qm, in every build
#   translations_update  (run by hand: ninja translations_update) merges new and changed texts
#                        into the .ts files, to be translated with Qt Linguist or an editor
find_package(Qt6 REQUIRED COMPONENTS LinguistTools)

set(VIGILON_LANGUAGES de)
set(VIGILON_TRANSLATIONS_DIR ${CMAKE_BINARY_DIR}/translations)
# Where the program looks for its .qm files when it runs from the build tree.
add_compile_definitions(VIGILON_BUILD_TRANSLATIONS="${VIGILON_TRANSLATIONS_DIR}")

add_executable(vigilon-texts ${CMAKE_SOURCE_DIR}/src/app/texts/main.cpp)
target_link_libraries(vigilon-texts PRIVATE Qt6::Core)

file(GLOB_RECURSE _translated_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*.cpp ${CMAKE_SOURCE_DIR}/src/*.h)
add_custom_command(
  OUTPUT ${VIGILON_TRANSLATIONS_DIR}/texts.cpp ${VIGILON_TRANSLATIONS_DIR}/texts.json
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VIGILON_TRANSLATIONS_DIR}
  COMMAND vigilon-texts --cpp ${VIGILON_TRANSLATIONS_DIR}/texts.cpp --list ${VIGILON_TRANSLATIONS_DIR}/texts.json
          ${CMAKE_SOURCE_DIR}/src
  DEPENDS vigilon-texts ${_translated_sources}
  COMMENT "Finding the translated texts"
  VERBATIM)

set(_qm_files)
set(_ts_files)
foreach(language ${VIGILON_LANGUAGES})
  set(_ts ${CMAKE_SOURCE_DIR}/resources/translations/vigilon_${language}.ts)
  set(_qm ${VIGILON_TRANSLATIONS_DIR}/vigilon_${language}.qm)
  add_custom_command(
    OUTPUT ${_qm}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VIGILON_TRANSLATIONS_DIR}
    COMMAND Qt6::lrelease -silent ${_ts} -qm ${_qm}
    DEPENDS ${_ts}
    VERBATIM)
  list(APPEND _qm_files ${_qm})
  list(APPEND _ts_files ${_ts})
endforeach()
add_custom_target(translations ALL DEPENDS ${_qm_files} ${VIGILON_TRANSLATIONS_DIR}/texts.json)

add_custom_target(translations_update
  COMMAND Qt6::lupdate -silent -locations none -no-obsolete -source-language en
          ${VIGILON_TRANSLATIONS_DIR}/texts.cpp -ts ${_ts_files}
  DEPENDS ${VIGILON_TRANSLATIONS_DIR}/texts.cpp
  COMMENT "Merging the program's texts into resources/translations/*.ts"
  VERBATIM)

install(FILES ${_qm_files} DESTINATION ${CMAKE_INSTALL_DATADIR}/vigilon/translations)
