// The work of one player tick as the timer interrupt runs it, replaceable so
// that tests can drive the timer with ticks of their own.
#pragma once

using TimerTickWork = void (*)();

// nullptr restores the player's tick: gf1_update_voices, then player_tick.
void timer_set_tick_work(TimerTickWork work);
