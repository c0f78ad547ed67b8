; Start-up of SHOW.EXE on a real PC: checks the processor and its mode,
; takes extended memory from the XMS driver, enters unreal (flat real) mode
; and runs the C++ program; the interrupt entry stubs and the few routines
; the C++ code cannot express (INT n, far calls, stack switches, exit).
;
; One segment holds code, data and stack (CS = DS = ES = SS), linked at 0.
; C++ pointers are 32-bit offsets from that segment's base; with 4 GB limits
; on DS and ES they reach all of memory, wrapping for addresses below it.

bits 16
cpu 386

extern dos_main
%ifndef XMS_LARGEST
extern dos_picture_bytes
%endif
extern __init_array_start
extern __init_array_end

global dos_start
global dos_psp_segment
global dos_image_base
global dos_xms_linear
global dos_xms_bytes
global dos_int
global dos_call_far_interrupt
global dos_call_on_stack
global dos_exit
global dos_handler_slots
global dos_handler_stubs
global dos_stack_top

%define HANDLER_SLOTS 4
%define ARENA_KB 68             ; the DPMI arena behind the pictures: the 64 KB picture buffer and room
%define LEAST_FREE_KB 64        ; XMS_LARGEST: the least block worth taking
; Assembled once per program: PROGRAM names it in the refusals; XMS_LARGEST
; (PLAY.EXE) takes the largest free XMS block for a file read at run time,
; else the block holds the pictures and the arena.
%ifndef PROGRAM
%define PROGRAM "SHOW"
%endif
%ifndef NO_EXTENDED_TEXT
%define NO_EXTENDED_TEXT "needs about 490 KB of free extended memory."
%endif

%define EXIT_NOT_386 1
%define EXIT_V86 2
%define EXIT_NO_XMS 3
%define EXIT_NO_EXTENDED 4

section .text.start progbits alloc exec

dos_start:
    cpu 8086
    mov ax, cs
    mov ds, ax
    mov [dos_psp_segment], es
    ; An 8086 keeps flag bits 12..15 set, a 286 in real mode keeps them clear.
    pushf
    pop ax
    mov cx, ax
    and ax, 0x0FFF
    push ax
    popf
    pushf
    pop ax
    and ax, 0xF000
    cmp ax, 0xF000
    je .not_386
    mov ax, cx
    or ax, 0xF000
    push ax
    popf
    pushf
    pop ax
    push cx
    popf
    test ax, 0xF000
    jz .not_386
    cpu 386
    ; Under a V86 monitor (EMM386 and the like) segment limits cannot be
    ; raised: the machine status word shows protected mode.
    smsw ax
    test al, 1
    jnz .v86
    call xms_setup
    jc .exit                     ; AL holds the exit code
    call enter_unreal
    mov ax, cs
    mov ss, ax
    mov esp, dos_stack_top
    xor eax, eax
    mov ax, cs
    shl eax, 4
    mov [dos_image_base], eax
    cld
    ; C++ static constructors.
    mov esi, __init_array_start
.constructors:
    cmp esi, __init_array_end
    jae .main
    push esi
    mov eax, [esi]
    call eax
    pop esi
    add esi, 4
    jmp .constructors
.main:
    call dword dos_main
    mov al, 0
    jmp exit_with_al

.not_386:
    cpu 8086
    mov dx, message_not_386
    mov al, EXIT_NOT_386
    jmp .refuse
    cpu 386
.v86:
    mov dx, message_v86
    mov al, EXIT_V86
.refuse:
    cpu 8086
    mov bl, al
    mov ah, 0x09
    int 0x21
    mov al, bl
    mov ah, 0x4C
    int 0x21
    cpu 386
.exit:
    jmp exit_with_al

; XMS: driver present, A20 on, one locked block for the pictures and the
; DPMI arena. CF set on failure, with AL the exit code and the message shown.
xms_setup:
    mov ax, 0x4300
    int 0x2F
    cmp al, 0x80
    jne .no_driver
    mov ax, 0x4310
    int 0x2F
    mov [xms_entry], bx
    mov [xms_entry + 2], es
    mov ah, 0x05                 ; local enable A20
    call far [xms_entry]
    test ax, ax
    jz .no_driver
    mov byte [a20_enabled], 1
%ifdef XMS_LARGEST
    mov ah, 0x08                 ; query free memory: AX the largest block in KB
    call far [xms_entry]
    cmp ax, LEAST_FREE_KB
    jb .no_memory
%else
    mov eax, [dos_picture_bytes]
    add eax, 1023
    shr eax, 10
    add eax, ARENA_KB
%endif
    mov [xms_kb], ax
    mov dx, ax
    mov ah, 0x09                 ; allocate DX KB
    call far [xms_entry]
    test ax, ax
    jz .no_memory
    mov [xms_handle], dx
    mov ah, 0x0C                 ; lock: DX:BX the linear address
    call far [xms_entry]
    test ax, ax
    jz .no_memory
    mov byte [xms_locked], 1
    mov [dos_xms_linear], bx
    mov [dos_xms_linear + 2], dx
    movzx eax, word [xms_kb]
    shl eax, 10
    mov [dos_xms_bytes], eax
    clc
    ret
.no_driver:
    mov dx, message_no_xms
    mov ah, 0x09
    int 0x21
    mov al, EXIT_NO_XMS
    stc
    ret
.no_memory:
    mov dx, message_no_extended
    mov ah, 0x09
    int 0x21
    mov al, EXIT_NO_EXTENDED
    stc
    ret

; Loads a 4 GB data descriptor into DS, ES, FS and GS in protected mode and
; returns to real mode at once: the limits stay, the bases follow the
; segment values loaded afterwards.
enter_unreal:
    cli
    xor eax, eax
    mov ax, cs
    shl eax, 4
    add eax, gdt
    mov [gdt_register + 2], eax
    lgdt [gdt_register]
    mov eax, cr0
    or al, 1
    mov cr0, eax
    jmp short .protected
.protected:
    mov bx, gdt_flat_data - gdt
    mov ds, bx
    mov es, bx
    mov fs, bx
    mov gs, bx
    and al, 0xFE
    mov cr0, eax
    jmp short .real
.real:
    mov ax, cs
    mov ds, ax
    mov es, ax
    xor ax, ax
    mov fs, ax
    mov gs, ax
    sti
    ret

; Gives back the XMS block, switches A20 back and ends through DOS with AL.
exit_with_al:
    mov [exit_code], al
    cmp byte [xms_locked], 0
    je .free
    mov dx, [xms_handle]
    mov ah, 0x0D                 ; unlock
    call far [xms_entry]
.free:
    mov dx, [xms_handle]
    test dx, dx
    jz .a20
    mov ah, 0x0A                 ; free
    call far [xms_entry]
.a20:
    cmp byte [a20_enabled], 0
    je .dos
    mov ah, 0x06                 ; local disable A20
    call far [xms_entry]
.dos:
    mov al, [exit_code]
    mov ah, 0x4C
    int 0x21

section .text

; void dos_exit(uint32_t code): never returns.
dos_exit:
    mov eax, [esp + 4]
    jmp exit_with_al

; void dos_int(uint32_t vector, RegisterBlock* regs): INT vector with the
; block's registers, the results and the carry and zero flags written back.
dos_int:
    push ebp
    push ebx
    push esi
    push edi
    mov eax, [esp + 20]
    mov [int_instruction + 1], al
    jmp short .flush             ; the changed instruction is fetched anew
.flush:
    mov ebp, [esp + 24]
    push ebp
    push ds
    push es
    mov eax, [ebp + 0]
    mov ebx, [ebp + 4]
    mov ecx, [ebp + 8]
    mov edx, [ebp + 12]
    mov esi, [ebp + 16]
    mov edi, [ebp + 20]
    mov es, [ebp + 26]
    mov ds, [ebp + 24]
int_instruction:
    int 0x00
    mov ebp, [esp + 4]           ; the block, through SS: DS may have changed
    mov [ss:ebp + 0], eax
    mov [ss:ebp + 4], ebx
    mov [ss:ebp + 8], ecx
    mov [ss:ebp + 12], edx
    mov [ss:ebp + 16], esi
    mov [ss:ebp + 20], edi
    mov [ss:ebp + 24], ds
    mov [ss:ebp + 26], es
    setc byte [ss:ebp + 28]
    setz byte [ss:ebp + 29]
    pop es
    pop ds
    add esp, 4
    pop edi
    pop esi
    pop ebx
    pop ebp
    o32 ret

; void dos_call_far_interrupt(uint32_t offset, uint32_t segment): PUSHF and
; a far call, as the handler's IRET expects.
dos_call_far_interrupt:
    push ebp
    mov ebp, esp
    pushad
    push ds
    push es
    push fs
    push gs
    push word [ebp + 12]
    push word [ebp + 8]
    mov bp, sp
    pushf
    call far [bp]
    add sp, 4
    pop gs
    pop fs
    pop es
    pop ds
    popad
    pop ebp
    o32 ret

; void dos_call_on_stack(uint32_t offset, uint32_t segment, void (*fn)()).
dos_call_on_stack:
    push ebp
    mov ebp, esp
    push ebx
    push esi
    push edi
    mov eax, [ebp + 8]
    mov edx, [ebp + 12]
    mov ecx, [ebp + 16]
    mov bx, ss
    mov esi, esp
    mov ss, dx                   ; no interrupt between these two
    mov esp, eax
    push ebx
    push esi
    call ecx
    pop esi
    pop ebx
    mov ss, bx
    mov esp, esi
    pop edi
    pop esi
    pop ebx
    pop ebp
    o32 ret

; Interrupt entry: the hardware or INT lands here with any DS, ES and stack.
; Registers are kept, the program's segments loaded, and a foreign stack (DOS's
; or the BIOS's) is left for the program's own interrupt stack, since C++
; pointers to locals need SS = DS. The handler then returns as with IRET.
; Each stub is whole, without a jump to shared code: the timer's handler
; restarts the PIT, so every instruction ahead of it lengthens each period.
; FS and GS are the program's own zeros and no code of it uses them.
%macro HANDLER_STUB 1
handler_stub_%1:
    push ds
    push es
    pushad
    mov ax, cs
    mov ds, ax
    mov es, ax
    cld
    mov dx, ss
    cmp dx, ax
    jne .foreign_stack
    mov eax, [dos_handler_slots + %1 * 4]
    call eax
    popad
    pop es
    pop ds
    iret
.foreign_stack:
    mov ecx, esp
    mov ss, ax
    mov esp, irq_stack_top
    push edx
    push ecx
    mov eax, [dos_handler_slots + %1 * 4]
    call eax
    pop ecx
    pop edx
    mov ss, dx
    mov esp, ecx
    popad
    pop es
    pop ds
    iret
%endmacro

%assign slot 0
%rep HANDLER_SLOTS
HANDLER_STUB slot
%assign slot slot + 1
%endrep

section .rodata

message_not_386: db PROGRAM, " needs an 80386 or better.", 13, 10, "$"
message_v86: db PROGRAM, " cannot run in virtual 8086 mode: start DOS without EMM386", 13, 10
             db "or any other memory manager that uses it (HIMEM.SYS alone is fine).", 13, 10, "$"
message_no_xms: db PROGRAM, " needs an XMS driver (HIMEM.SYS) for its extended memory.", 13, 10, "$"
message_no_extended: db PROGRAM, " ", NO_EXTENDED_TEXT, 13, 10, "$"

align 4
dos_handler_stubs:
%assign slot 0
%rep HANDLER_SLOTS
    dd handler_stub_ %+ slot
%assign slot slot + 1
%endrep

section .data

align 8
gdt:
    dq 0
gdt_flat_data:
    dw 0xFFFF, 0x0000            ; limit 15..0, base 15..0
    db 0x00, 0x92, 0x8F, 0x00    ; base 23..16, present writable data, 4 KB pages + limit 19..16, base 31..24
gdt_end:
gdt_register:
    dw gdt_end - gdt - 1
    dd 0

align 4
dos_image_base: dd 0
dos_xms_linear: dd 0
dos_xms_bytes: dd 0
dos_handler_slots: times HANDLER_SLOTS dd 0
xms_entry: dd 0
dos_psp_segment: dw 0
xms_handle: dw 0
xms_kb: dw 0
a20_enabled: db 0
xms_locked: db 0
exit_code: db 0

section .bss

alignb 16
    resb 8192
dos_stack_top:
    resb 2048
irq_stack_top:
