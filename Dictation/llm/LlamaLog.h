#pragma once

// Sends llama.cpp's and ggml's warnings and errors to our log (prefixed "llama.cpp: ") and the
// rest nowhere, so that the library never writes to standard error. Safe to call many times.
void routeLlamaLog();
