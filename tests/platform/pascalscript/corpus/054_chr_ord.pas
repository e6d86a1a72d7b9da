begin
  Print(Chr(65) + Chr(97));
  Print(Ord('a'));
  Print(Ord(True));
  Print(Ord(5));
end.
