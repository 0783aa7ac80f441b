# AUTOMOC runs cmake/QmMoc.sh.in in place of Qt's moc: it gives moc only the
# project's own include folders for a header without preprocessor
# conditions, which makes the same output in a small part of the time (the
# reasons are in the script). QM_MOC_OWN_INCLUDES=OFF runs Qt's moc as it is.
option(QM_MOC_OWN_INCLUDES "moc reads only the project's own include folders where that gives the same output (faster builds)" ON)

if(QM_MOC_OWN_INCLUDES AND TARGET Qt6::moc)
  get_target_property(QM_QT_MOC Qt6::moc LOCATION)
  set(qm_moc_wrapper ${CMAKE_BINARY_DIR}/qm-moc)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/QmMoc.sh.in ${qm_moc_wrapper} @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                  WORLD_READ WORLD_EXECUTE)
  # AUTOMOC takes moc from the imported target, whichever configuration it
  # was imported for.
  set_target_properties(Qt6::moc PROPERTIES IMPORTED_LOCATION ${qm_moc_wrapper})
  get_target_property(qm_moc_configs Qt6::moc IMPORTED_CONFIGURATIONS)
  if(qm_moc_configs)
    foreach(config IN LISTS qm_moc_configs)
      set_target_properties(Qt6::moc PROPERTIES IMPORTED_LOCATION_${config} ${qm_moc_wrapper})
    endforeach()
  endif()
endif()
