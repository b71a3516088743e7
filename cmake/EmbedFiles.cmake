# orvendal_embed(target symbol file): links the bytes of `file` into `target`
# as `extern const unsigned char symbol[]` and `extern const std::size_t symbol_size`
# (declare them with ORVENDAL_EMBEDDED(symbol) from platform/embedded.h).
function(orvendal_embed target symbol file)
  get_filename_component(abs ${file} ABSOLUTE)
  set(asm ${ORVENDAL_GENERATED_DIR}/embed_${symbol}.S)
  file(WRITE ${asm}.tmp
"    .section .rodata
    .global ${symbol}
    .type ${symbol}, @object
    .balign 16
${symbol}:
    .incbin \"${abs}\"
${symbol}_end:
    .byte 0
    .global ${symbol}_size
    .type ${symbol}_size, @object
    .balign 8
${symbol}_size:
    .quad ${symbol}_end - ${symbol}
    .section .note.GNU-stack,\"\",@progbits
")
  configure_file(${asm}.tmp ${asm} COPYONLY)
  set_source_files_properties(${asm} PROPERTIES OBJECT_DEPENDS ${abs})
  target_sources(${target} PRIVATE ${asm})
endfunction()
