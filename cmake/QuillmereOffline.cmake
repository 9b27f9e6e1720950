# Offline builds: the player carries its models as bundles in its packaged data and lists them in
# its own copy of the template OfflineSettings, which the first scene places, so the app starts
# with no sign-in and no cloud.
#
# Each model is a glTF (.gltf, .glb), packed by quillmere-pack at build time, or a ready bundle
# (.unity3d), copied. It goes to offline/<platform>/<model's file name>.unity3d under the data
# folder, once for each platform folder asked for (linux, droid, ios), a glTF packed for that
# platform's image formats (`--platform`): the app lists only the names that hold its own
# platform's folder. The names in the template are those paths, relative to the data folder.

set(_quillmere_offline_platform_folders linux droid ios)

# Adds the commands that put the models' bundles under `data_dir` and writes the template that
# lists them to `settings_file` (at configure time, rewritten only when the list changes). Sets
# `out_bundles` to the bundle files the commands make.
function(_quillmere_offline_bundles data_dir settings_file out_bundles)
    cmake_parse_arguments(ARG "" "" "MODELS;PLATFORMS" ${ARGN})
    if(NOT ARG_MODELS)
        message(FATAL_ERROR "An offline package needs at least one model (MODELS).")
    endif()
    if(NOT ARG_PLATFORMS)
        set(ARG_PLATFORMS linux)
    endif()
    foreach(platform IN LISTS ARG_PLATFORMS)
        if(NOT platform IN_LIST _quillmere_offline_platform_folders)
            message(FATAL_ERROR "'${platform}' is not a platform folder "
                "(${_quillmere_offline_platform_folders}).")
        endif()
    endforeach()

    set(bundles)
    set(names)
    set(stems)
    foreach(model IN LISTS ARG_MODELS)
        cmake_path(ABSOLUTE_PATH model BASE_DIRECTORY ${CMAKE_SOURCE_DIR} NORMALIZE)
        if(NOT EXISTS ${model})
            message(FATAL_ERROR "The offline model ${model} is not there.")
        endif()
        cmake_path(GET model STEM LAST_ONLY stem)
        cmake_path(GET model EXTENSION LAST_ONLY extension)
        string(TOLOWER "${extension}" extension)
        # One entry per name: a second model of the same file name would overwrite the first.
        string(TOLOWER "${stem}" folded)
        if(folded IN_LIST stems)
            message(FATAL_ERROR "Two offline models are named '${stem}'; the list shows one "
                "entry per file name.")
        endif()
        list(APPEND stems ${folded})

        if(NOT extension MATCHES "^\\.(unity3d|gltf|glb)$")
            message(FATAL_ERROR "The offline model ${model} is neither a glTF file (.gltf, .glb) "
                "nor a bundle (.unity3d).")
        endif()
        # A .gltf file names its buffers and pictures beside it: a change of any of them packs
        # the model again.
        cmake_path(GET model PARENT_PATH model_dir)
        file(GLOB model_files ${model_dir}/*)
        foreach(platform IN LISTS ARG_PLATFORMS)
            set(output ${data_dir}/offline/${platform}/${stem}.unity3d)
            list(APPEND names offline/${platform}/${stem}.unity3d)
            list(APPEND bundles ${output})
            cmake_path(GET output PARENT_PATH folder)
            if(extension STREQUAL ".unity3d")
                add_custom_command(OUTPUT ${output}
                    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
                    COMMAND ${CMAKE_COMMAND} -E copy ${model} ${output}
                    DEPENDS ${model}
                    COMMENT "Copying the offline bundle ${stem} for ${platform}" VERBATIM)
            else()
                # Each platform's bundle holds the image formats its devices sample.
                add_custom_command(OUTPUT ${output}
                    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
                    COMMAND quillmere-pack ${model} -o ${output} --platform ${platform}
                    DEPENDS ${model} ${model_files} quillmere-pack
                    COMMENT "Packing the offline model ${stem} for ${platform}" VERBATIM)
            endif()
        endforeach()
    endforeach()

    # The template as scripts/make-screens writes the online one, with the names filled in.
    set(quoted)
    foreach(name IN LISTS names)
        string(REPLACE "\\" "\\\\" name "${name}")
        string(REPLACE "\"" "\\\"" name "${name}")
        list(APPEND quoted "\"${name}\"")
    endforeach()
    list(JOIN quoted ", " listed)
    set(type Corvane.Quillmere.QuillmereOfflineSettings)
    file(CONFIGURE OUTPUT ${settings_file} @ONLY CONTENT "{
  \"objects\": [
    {
      \"name\": \"OfflineSettings\",
      \"components\": [
        {\"type\": \"${type}\", \"_offlineAssetBoundlesNames\": [${listed}]}
      ],
      \"skipIfExists\": \"${type}\"
    }
  ]
}
")
    set(${out_bundles} ${bundles} PARENT_SCOPE)
endfunction()

# Makes the player's offline data: the models' bundles under `data_dir` and the template that
# lists them, to be copied over the online one after the shipped data (the packaged data step).
# Sets `out_bundles` and `out_settings`.
function(quillmere_offline_data data_dir out_bundles out_settings)
    set(settings ${CMAKE_BINARY_DIR}/offline-settings/OfflineSettings.json)
    _quillmere_offline_bundles(${data_dir} ${settings} bundles ${ARGN})
    set(${out_bundles} ${bundles} PARENT_SCOPE)
    set(${out_settings} ${settings} PARENT_SCOPE)
endfunction()

# quillmere_offline_package(<name> MODELS <file>... [PLATFORMS <folder>...])
#
# An offline package beside the build's own player: <build>/offline/<name>/quillmere (a hard link
# to the player, which finds its data next to itself) and its data folder, the shipped data with
# the models' bundles and its own OfflineSettings template. Built by the target
# offline_package_<name>, part of the default build.
function(quillmere_offline_package name)
    set(package_dir ${CMAKE_BINARY_DIR}/offline/${name})
    set(data_dir ${package_dir}/data)
    set(settings ${package_dir}/OfflineSettings.json)
    _quillmere_offline_bundles(${data_dir} ${settings} bundles ${ARGN})

    file(GLOB_RECURSE shipped CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/data/*)
    set(data_stamp ${package_dir}/data.stamp)
    add_custom_command(OUTPUT ${data_stamp}
        COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/data ${data_dir}
        COMMAND ${CMAKE_COMMAND} -E copy ${settings} ${data_dir}/templates/OfflineSettings.json
        COMMAND ${CMAKE_COMMAND} -E touch ${data_stamp}
        DEPENDS ${shipped} ${settings}
        COMMENT "Packaged data of the offline package ${name}" VERBATIM)
    # A hard link costs no copy of the program; the one it replaces is removed first, for the
    # link cannot be made over an existing file.
    set(program ${package_dir}/quillmere)
    add_custom_command(OUTPUT ${program}
        COMMAND ${CMAKE_COMMAND} -E rm -f ${program}
        COMMAND ${CMAKE_COMMAND} -E create_hardlink $<TARGET_FILE:quillmere> ${program}
        DEPENDS quillmere
        COMMENT "The player of the offline package ${name}" VERBATIM)
    add_custom_target(offline_package_${name} ALL DEPENDS ${data_stamp} ${bundles} ${program})
endfunction()
