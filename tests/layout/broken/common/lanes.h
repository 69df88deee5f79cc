// Fine: a stage includes common/.
#pragma once
