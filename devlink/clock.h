// The recorder clock ("STM", "GTM").
#pragma once

#include <ctime>
#include <string>
#include <string_view>

// "STM" with year - 1900, month - 1, day, hour, minute, second, weekday in hexadecimal;
// tm_year holds the full year and tm_mon the month 1-12.
std::string clock_set_command(const std::tm& t);
// A "GTM" answer (seven decimal numbers) into tm: full year, month 1-12. Only the seven
// fields are written.
void apply_clock_reply(std::tm& t, std::string_view reply);
