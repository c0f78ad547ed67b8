// The IRQ 0 handler that runs player ticks at the song's tempo.
#pragma once

#include <cstdint>

void timer_install();
void timer_remove();
void timer_isr();
uint32_t timer_now();
