#pragma once

// Story tests: a play-through kept beside a story, and what must show
// after its clicks, checked on every change.
//
//   # comments, and blank lines
//   story lighthouse.tsv        the story's files, from the test's folder
//   start 1                     where it starts (before the first click)
//   click w,1                   clicks: w the window, 1 to 3 a button
//   scene 10                    what must show now: the scene set,
//   text The lamp is lit.       the text (written as in a script),
//   text starts The lamp        or its start,
//   image lamp.png              the image ("image none": none),
//   buttons Up | Down | -       the three labels ("-": not shown),
//   buttons none                or no button
//   restart                     back before the start

#include <cstdio>
#include <string>

// Runs the test in `file`; failures go to `report` as a compiler says them
// ("FILE:LINE: after click 7 the text is '...', expected '...'"). The exit
// status: 0 when every check held, 1 when one failed or the story has
// errors, 2 when the test cannot be read or run.
int run_story_test(const std::string& file, std::FILE* report);
