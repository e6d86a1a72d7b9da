begin
  Print('it''s');
  Print(Length('a'#13#10'b'));
  Print(Ord(#13));
  Print('A' + #66 + 'C');
  Print(Length(''));
  Print(#$41#$42);
end.
