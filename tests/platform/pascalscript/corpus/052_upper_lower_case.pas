begin
  Print(UpperCase('abc Déf'));
  Print(LowerCase('ABC DÉF'));
end.
