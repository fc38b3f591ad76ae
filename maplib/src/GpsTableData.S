/* The position correction table's text, generated at build time. */
    .section .rodata
    .global zuq_gps_table_begin
    .global zuq_gps_table_end
    .hidden zuq_gps_table_begin
    .hidden zuq_gps_table_end
    .balign 16
zuq_gps_table_begin:
    .incbin ZUQ_GPS_TABLE_FILE
zuq_gps_table_end:
    .byte 0
    .section .note.GNU-stack,"",@progbits
