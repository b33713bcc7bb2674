#include "ui/Window.h"
int main() {}
