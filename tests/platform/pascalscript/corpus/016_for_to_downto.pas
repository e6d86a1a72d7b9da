var i: Integer; s: String;
begin
  for i := 1 to 5 do s := s + IntToStr(i);
  Print(s);
  s := '';
  for i := 5 downto 1 do s := s + IntToStr(i);
  Print(s);
  for i := 3 to 1 do Print('never');
end.
