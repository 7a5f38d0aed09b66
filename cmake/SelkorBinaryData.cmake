# The pictures the program carries inside itself (resources/images, drawn by
# tools/make-images/make_images.py), compiled into one generated table that
# BinaryData::getNamedResource looks names up in. selkor_core links it, so every deliverable,
# test and benchmark has the same table.

include (cmake/SelkorPictureFiles.cmake)

juce_add_binary_data (selkor_pictures NAMESPACE BinaryData SOURCES ${SELKOR_PICTURE_FILES})

# JUCE 7.0.5 writes the table again only when the list of files changes; a redrawn picture
# must write it again too.
add_custom_command (OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/juce_binarydata_selkor_pictures/JuceLibraryCode/BinaryData1.cpp"
                    APPEND DEPENDS ${SELKOR_PICTURE_FILES})

# The plug-ins are shared objects: the table is built for them and kept out of their exports.
set_target_properties (selkor_pictures PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden)
