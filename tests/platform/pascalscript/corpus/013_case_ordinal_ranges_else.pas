procedure Kind(n: Integer);
begin
  case n of
    0: Print('zero');
    1, 2, 3: Print('small');
    4..9: Print('digit');
  else
    Print('big');
  end;
end;
begin
  Kind(0); Kind(2); Kind(4); Kind(9); Kind(10); Kind(-1);
end.
