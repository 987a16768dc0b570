#pragma once
// How the web engine is set up for the program's one page, before the first web view exists.
namespace sorvel::shell {

void configure_web_engine();

}  // namespace sorvel::shell
