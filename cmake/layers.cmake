# The layers the build enforces: each library of the programs sees only the
# headers of its own folder and of the layers below it, through a folder of
# links made here, so an include that runs up a layer fails to compile.
# This table is the only one: tools/check-layers.sh reads it to check the
# same rule without a build. One line a folder, lowest first, each naming
# itself and the folders it may use.
set(QX_LAYER_screen screen)
set(QX_LAYER_platform platform screen)
set(QX_LAYER_window window screen)
set(QX_LAYER_game game platform)
set(QX_LAYER_files files game platform)
set(QX_LAYER_run run files game platform)
set(QX_LAYER_tallygen tallygen run files game screen platform)
set(QX_LAYER_midnight midnight run files game window screen platform)

function(use_layer target folder)
  set(view ${PROJECT_BINARY_DIR}/layers/${folder})
  foreach(part ${QX_LAYER_${folder}})
    if(NOT EXISTS ${view}/${part})
      file(MAKE_DIRECTORY ${view})
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${part} ${view}/${part} SYMBOLIC)
    endif()
  endforeach()
  # Only this view: neither the source tree nor what a dependency sees.
  set_target_properties(${target} PROPERTIES INCLUDE_DIRECTORIES ${view}
                                             INTERFACE_INCLUDE_DIRECTORIES "")
endfunction()
