// Placeholder until the timer interrupt lands.
#include "hardware/timer.h"

void timer_install() {}
void timer_remove() {}
void timer_isr() {}
uint32_t timer_now() { return 0; }
