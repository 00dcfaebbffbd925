# tolvy_embed_tree(target NAME DIR): placeholder, replaced by the embedding implementation.
function(tolvy_embed_tree target name dir)
  message(FATAL_ERROR "tolvy_embed_tree is not implemented yet")
endfunction()
