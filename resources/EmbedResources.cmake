# nacre_embed_resources(LIST <file> FILES_DIR <dir> OUTPUT_DIR <dir> OUT_SOURCES <var>)
#
# Reads the resource list (one path per line, relative to FILES_DIR, in table order; blank lines
# and lines starting with # are skipped) and writes BinaryData.h and BinaryData.cpp into
# OUTPUT_DIR. Each resource gets a name made from its file name: characters other than letters,
# digits and "_" are dropped, the dot before the extension becomes "_", a leading digit gets a
# "_" in front, and a name already taken gets "2" appended.
#
# The data is placed by top-level assembler .incbin statements in BinaryData.cpp, each block
# followed by one zero byte (so text resources are also C strings). The project reconfigures
# when the list or any listed file changes, and BinaryData.cpp is rebuilt when a file changes.
function(nacre_embed_resources)
    cmake_parse_arguments(ARG "" "LIST;FILES_DIR;OUTPUT_DIR;OUT_SOURCES" "" ${ARGN})

    file(STRINGS ${ARG_LIST} lines)
    set(names)
    set(paths)
    set(filenames)
    foreach(line IN LISTS lines)
        string(STRIP "${line}" line)
        if(line STREQUAL "" OR line MATCHES "^#")
            continue()
        endif()
        set(path ${ARG_FILES_DIR}/${line})
        if(NOT EXISTS ${path})
            message(FATAL_ERROR "Resource file missing: ${path}")
        endif()
        get_filename_component(filename ${line} NAME)

        string(FIND "${filename}" "." dot REVERSE)
        if(dot GREATER 0)
            string(SUBSTRING "${filename}" 0 ${dot} stem)
            math(EXPR extStart "${dot} + 1")
            string(SUBSTRING "${filename}" ${extStart} -1 extension)
            string(REGEX REPLACE "[^A-Za-z0-9_]" "" stem "${stem}")
            string(REGEX REPLACE "[^A-Za-z0-9_]" "" extension "${extension}")
            set(name "${stem}_${extension}")
        else()
            string(REGEX REPLACE "[^A-Za-z0-9_]" "" name "${filename}")
        endif()
        if(name MATCHES "^[0-9]")
            set(name "_${name}")
        endif()
        while("${name}" IN_LIST names)
            set(name "${name}2")
        endwhile()

        list(APPEND names ${name})
        list(APPEND paths ${path})
        list(APPEND filenames ${filename})
    endforeach()

    list(LENGTH names count)
    math(EXPR last "${count} - 1")

    set(header "// Generated from the resource list by EmbedResources.cmake: do not edit.\n#pragma once\n\n")
    string(APPEND header "namespace BinaryData\n{\n")
    set(blobs "")
    set(definitions "")
    set(cases "")
    set(nameList "")
    set(filenameList "")
    foreach(i RANGE ${last})
        list(GET names ${i} name)
        list(GET paths ${i} path)
        list(GET filenames ${i} filename)
        file(SIZE ${path} size)
        set(symbol "nacre_binary_data_${i}")
        string(REPLACE "\\" "\\\\" asmPath "${path}")
        string(REPLACE "\"" "\\\"" asmPath "${asmPath}")
        string(REPLACE "\\" "\\\\" asmPath "${asmPath}")
        string(REPLACE "\"" "\\\"" asmPath "${asmPath}")

        string(APPEND header "    extern const char* const ${name};\n    constexpr int ${name}Size = ${size};\n\n")
        string(APPEND blobs
            "    \".balign 16\\n\"\n"
            "    \".globl ${symbol}\\n\"\n"
            "    \".hidden ${symbol}\\n\"\n"
            "    \".type ${symbol}, @object\\n\"\n"
            "    \"${symbol}:\\n\"\n"
            "    \".incbin \\\"${asmPath}\\\"\\n\"\n"
            "    \".byte 0\\n\"\n"
            "    \".size ${symbol}, ${size} + 1\\n\"\n")
        string(APPEND definitions
            "extern \"C\" __attribute__ ((visibility (\"hidden\"))) const char ${symbol}[];\n"
            "const char* const BinaryData::${name} = ${symbol};\n")
        string(APPEND cases
            "        case hashOf (\"${name}\"):\n"
            "            if (std::strcmp (resourceNameUTF8, \"${name}\") == 0)\n"
            "            {\n"
            "                numBytes = ${name}Size;\n"
            "                return ${name};\n"
            "            }\n"
            "            break;\n")
        string(APPEND nameList "    \"${name}\",\n")
        string(APPEND filenameList "    \"${filename}\",\n")
    endforeach()

    string(APPEND header
        "    constexpr int namedResourceListSize = ${count};\n\n"
        "    // The resource names and their source file names, in table order.\n"
        "    extern const char* namedResourceList[];\n"
        "    extern const char* originalFilenames[];\n\n"
        "    // The data of the named resource and its size, or null and 0 when no resource has that name.\n"
        "    const char* getNamedResource (const char* resourceNameUTF8, int& dataSizeInBytes);\n\n"
        "    // The source file name of the named resource, or null.\n"
        "    const char* getNamedResourceOriginalFilename (const char* resourceNameUTF8);\n"
        "} // namespace BinaryData\n")

    set(source "// Generated from the resource list by EmbedResources.cmake: do not edit.\n")
    string(APPEND source "#include \"BinaryData.h\"\n\n#include <cstdint>\n#include <cstring>\n\n")
    string(APPEND source "__asm__ (\n    \".pushsection .rodata.nacre_binary_data, \\\"a\\\", @progbits\\n\"\n${blobs}    \".popsection\\n\");\n\n")
    string(APPEND source "${definitions}\n")
    string(APPEND source
        "namespace\n{\n"
        "// Java-style string hash, wrapping in 32 bits.\n"
        "constexpr std::int32_t hashOf (const char* text) noexcept\n{\n"
        "    std::uint32_t hash = 0;\n"
        "    while (*text != 0)\n"
        "        hash = 31u * hash + static_cast<std::uint32_t> (static_cast<unsigned char> (*text++));\n"
        "    return static_cast<std::int32_t> (hash);\n}\n"
        "} // namespace\n\n"
        "const char* BinaryData::namedResourceList[] = {\n${nameList}};\n\n"
        "const char* BinaryData::originalFilenames[] = {\n${filenameList}};\n\n"
        "const char* BinaryData::getNamedResource (const char* resourceNameUTF8, int& numBytes)\n{\n"
        "    numBytes = 0;\n"
        "    if (resourceNameUTF8 == nullptr || *resourceNameUTF8 == 0)\n"
        "        return nullptr;\n\n"
        "    // The name is compared after the hash matches, so a colliding unknown name finds nothing.\n"
        "    switch (hashOf (resourceNameUTF8))\n    {\n${cases}"
        "        default:\n            break;\n    }\n    return nullptr;\n}\n\n"
        "const char* BinaryData::getNamedResourceOriginalFilename (const char* resourceNameUTF8)\n{\n"
        "    if (resourceNameUTF8 == nullptr)\n        return nullptr;\n"
        "    for (int i = 0; i < namedResourceListSize; ++i)\n"
        "        if (std::strcmp (namedResourceList[i], resourceNameUTF8) == 0)\n"
        "            return originalFilenames[i];\n"
        "    return nullptr;\n}\n")

    file(MAKE_DIRECTORY ${ARG_OUTPUT_DIR})
    # Written through configure_file so that unchanged outputs keep their time stamps.
    file(WRITE ${ARG_OUTPUT_DIR}/BinaryData.h.in "${header}")
    file(WRITE ${ARG_OUTPUT_DIR}/BinaryData.cpp.in "${source}")
    configure_file(${ARG_OUTPUT_DIR}/BinaryData.h.in ${ARG_OUTPUT_DIR}/BinaryData.h COPYONLY)
    configure_file(${ARG_OUTPUT_DIR}/BinaryData.cpp.in ${ARG_OUTPUT_DIR}/BinaryData.cpp COPYONLY)

    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ARG_LIST} ${paths})
    # Top-level assembler does not survive link-time optimisation's symbol tables.
    set_source_files_properties(${ARG_OUTPUT_DIR}/BinaryData.cpp TARGET_DIRECTORY Nacre PROPERTIES
        OBJECT_DEPENDS "${paths}"
        COMPILE_OPTIONS "-fno-lto")

    set(${ARG_OUT_SOURCES} ${ARG_OUTPUT_DIR}/BinaryData.cpp ${ARG_OUTPUT_DIR}/BinaryData.h PARENT_SCOPE)
endfunction()
