begin
  Print(12 and 10); Print(12 or 3); Print(12 xor 10); Print(not 0);
  Print(1 shl 4); Print(256 shr 2); Print(-1 shr 28);
end.
