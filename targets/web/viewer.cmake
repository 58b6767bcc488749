# The web viewer, in a build configured with emscripten's toolchain
# (SELFDOC_PLATFORM web; cmake/stubs.cmake runs such a build from the main
# one). The portable core and the _web bindings become one JavaScript
# program with its WebAssembly inlined, which targets/web/assemble puts into
# the page selfdoc-viewer.html. The tool and the tests are the host's.
#
# The viewer waits for keys deep inside its screens, and a page must give
# the browser its thread back while it waits: asyncify turns each wait into
# a return to the browser and a resumption at the next key.
set(web_dir ${PROJECT_SOURCE_DIR}/targets/web)
add_executable(selfdoc-viewer-web ${PROJECT_SOURCE_DIR}/src/platforms/web/viewer_main.cpp)
target_link_libraries(selfdoc-viewer-web PRIVATE selfdoc_host selfdoc_core)
set_target_properties(selfdoc-viewer-web PROPERTIES OUTPUT_NAME selfdoc-viewer SUFFIX .js)
target_link_options(selfdoc-viewer-web PRIVATE
  -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536
  -sSINGLE_FILE=1 -sMODULARIZE=1 -sEXPORT_NAME=createSelfdocViewer
  -sENVIRONMENT=web -sFILESYSTEM=0 -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=0
  -sINCOMING_MODULE_JS_API=print,printErr,onAbort)

find_program(SELFDOC_WEB_PYTHON3 python3 REQUIRED)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/selfdoc-viewer.html
  COMMAND ${SELFDOC_WEB_PYTHON3} ${web_dir}/assemble $<TARGET_FILE:selfdoc-viewer-web>
          ${PROJECT_BINARY_DIR}/selfdoc-viewer.html ${PROJECT_VERSION}
  DEPENDS selfdoc-viewer-web ${web_dir}/assemble ${web_dir}/page.html ${web_dir}/page.css
          ${web_dir}/page.js ${web_dir}/guard.js ${web_dir}/font/selfdoc-pc.woff2 ${web_dir}/font/LICENSE
  COMMENT "Putting the web viewer's page together"
  VERBATIM)
add_custom_target(selfdoc-viewer-html ALL DEPENDS ${PROJECT_BINARY_DIR}/selfdoc-viewer.html)
