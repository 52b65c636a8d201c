# Node.js and npm build the desktop app's front end (and run its tests): without them the build
# cannot go on, and says so in one sentence rather than failing later inside the front end's build.
find_program(OVIK_NODE node)
find_program(OVIK_NPM npm)
if(NOT OVIK_NODE OR NOT OVIK_NPM)
  message(FATAL_ERROR "Node.js 20 and npm build the desktop app's front end, and node or npm is not installed: "
                      "install them (Debian's nodejs and npm packages, or run scripts/setup) and configure again.")
endif()
