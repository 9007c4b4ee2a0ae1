# cmake -P EmbedPageFiles.cmake -DPAGE_DIR=<folder> -DOUTPUT=<file.cpp>
# Writes the launcher page's files as byte arrays with one sorted table that
# launcher::FindPageResource searches. Names are "/" separated paths below PAGE_DIR.
file(GLOB_RECURSE files RELATIVE "${PAGE_DIR}" "${PAGE_DIR}/*")
list(SORT files)

set(body "// Generated from the launcher page's files; do not edit.\n")
string(APPEND body "#include \"launcher/page_resources.h\"\n\n#include <algorithm>\n#include <array>\n\nnamespace launcher {\nnamespace {\n\n")
set(rows "")
set(index 0)
foreach(name IN LISTS files)
  file(READ "${PAGE_DIR}/${name}" hex HEX)
  string(LENGTH "${hex}" hexLength)
  math(EXPR size "${hexLength} / 2")
  # An empty file still gets one byte so the array is valid; the row keeps size 0.
  if(size EQUAL 0)
    set(bytes "0x00")
  else()
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(REGEX REPLACE "((0x..,){32})" "\\1\n" bytes "${bytes}")
  endif()
  get_filename_component(ext "${name}" LAST_EXT)
  if(ext STREQUAL ".html")
    set(mime "text/html; charset=utf-8")
  elseif(ext STREQUAL ".css")
    set(mime "text/css; charset=utf-8")
  elseif(ext STREQUAL ".js" OR ext STREQUAL ".mjs")
    set(mime "text/javascript; charset=utf-8")
  elseif(ext STREQUAL ".svg")
    set(mime "image/svg+xml")
  elseif(ext STREQUAL ".webp")
    set(mime "image/webp")
  elseif(ext STREQUAL ".png")
    set(mime "image/png")
  elseif(ext STREQUAL ".woff2")
    set(mime "font/woff2")
  elseif(ext STREQUAL ".json")
    set(mime "application/json")
  else()
    set(mime "application/octet-stream")
  endif()
  string(APPEND body "const unsigned char file${index}[] = {\n${bytes}\n};\n")
  string(APPEND rows "    PageResource{\"${name}\", \"${mime}\", std::span<const unsigned char>(file${index}, ${size})},\n")
  math(EXPR index "${index} + 1")
endforeach()

string(APPEND body "\nconst std::array<PageResource, ${index}> kResources{{\n${rows}}};\n\n}  // namespace\n\n")
string(APPEND body [=[
std::optional<PageResource> FindPageResource(std::string_view path) {
    // The table is sorted by name (byte order), so a binary search finds the one exact match.
    // Names hold no "." or ".." segments, so a path with one never matches.
    const auto it = std::lower_bound(kResources.begin(), kResources.end(), path,
                                     [](const PageResource& row, std::string_view key) { return row.path < key; });
    if (it == kResources.end() || it->path != path) return std::nullopt;
    return *it;
}

}  // namespace launcher
]=])

file(WRITE "${OUTPUT}" "${body}")
