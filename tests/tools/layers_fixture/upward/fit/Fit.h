#pragma once
struct TFit {};
