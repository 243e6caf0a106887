CMakeFiles/kettlebrim.dir/src/Core/MathUtil.cpp.o: \
 /work/main/src/Core/MathUtil.cpp /usr/include/stdc-predef.h \
 /work/main/src/Core/MathUtil.h
