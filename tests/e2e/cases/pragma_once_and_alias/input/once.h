/*
 * Defines one macro on first inclusion; a repeated include adds nothing.
 */
#pragma once
#define ONCE 1
