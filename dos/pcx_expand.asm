; pcx_expand for the 386 (see slideshow/pcx_expand.h): the same expansion as
; slideshow/pcx_expand.cpp in string instructions. DOSBox and a real 386 pay
; per instruction, and at a few MIPS the first picture must be decoded within
; the first row of the song: five instructions a literal (LODSB, the test,
; STOSB, LOOP on the pixels still missing), one REP STOSB a run.
;
; const uint8_t* pcx_expand(const uint8_t* read, uint8_t* write, uint32_t pixels)
; 32-bit cdecl as clang's 16-bit code calls it; ES = DS, addresses 32-bit.

bits 16
cpu 386

global _Z10pcx_expandPKhPhj

%define RUN_CODE 0xC0
%define RUN_COUNT_MASK 0x3F

section .text

_Z10pcx_expandPKhPhj:
    push esi
    push edi
    mov esi, [esp + 12]
    mov edi, [esp + 16]
    mov ecx, [esp + 20]          ; pixels still missing
    xor eax, eax                 ; bits 8..31 stay 0: AL alone is loaded
    cld
.next:
    a32 lodsb
    cmp al, RUN_CODE
    jae .run
    a32 stosb
    loop .next, ecx
    jmp .completed               ; by a literal
.run:
    and al, RUN_COUNT_MASK
    jz .last_run                 ; 0 counts 65536: more than any picture misses
    cmp ecx, eax
    jbe .last_run
    sub ecx, eax
    mov edx, ecx
    mov ecx, eax
    a32 lodsb
    a32 rep stosb
    mov ecx, edx
    ; The loop's head once more, which saves a jump per run.
    a32 lodsb
    cmp al, RUN_CODE
    jae .run
    a32 stosb
    loop .next, ecx
    jmp .completed
.last_run:                       ; fills what is missing: ECX pixels
    a32 lodsb
    a32 rep stosb
.completed:
    lea eax, [esi - 1]           ; the byte that completed the last pixel
    pop edi
    pop esi
    o32 ret
