; The MZ header of SHOW.EXE: DOS loads the image (no relocations: the one
; segment is the load segment); the pictures behind it stay in the file and
; are read by the program itself.
bits 16

header:
    db "MZ"
    dw (image_end - header) % 512          ; bytes in the last page
    dw (image_end - header + 511) / 512    ; pages, the header included
    dw 0                                   ; relocations
    dw (image - header) / 16               ; header paragraphs
    dw 0                                   ; extra paragraphs needed
    dw 0xFFFF                              ; extra paragraphs wanted
    dw 0                                   ; SS, relative to the image
    dw STACK_TOP                           ; SP
    dw 0                                   ; checksum
    dw ENTRY                               ; IP
    dw 0                                   ; CS, relative to the image
    dw 0x1C                                ; relocation table offset
    dw 0                                   ; overlay
    align 16, db 0
image:
    incbin IMAGE
image_end:
    incbin PICTURES
